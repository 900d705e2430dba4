-- wrk script of bench/load.sh: checks every answer against the body the CLI
-- gave for the same page (the file named by the first argument after "--")
-- and ends with one line of figures and counts for the shell to read.
-- Each wrk thread runs its own copy of this script; done() runs in the main
-- one and adds up what the threads counted.

local threads = {}

function setup(thread)
    table.insert(threads, thread)
end

function init(args)
    local file = assert(io.open(args[1], "rb"))
    expected = file:read("*a")
    file:close()
    answers, wrong_status, wrong_body, first_wrong = 0, 0, 0, ""
end

function response(status, headers, body)
    answers = answers + 1
    body = body or ""
    if status ~= 200 then
        wrong_status = wrong_status + 1
    elseif body ~= expected then
        wrong_body = wrong_body + 1
    else
        return
    end
    if first_wrong == "" then
        first_wrong = string.format("%d %q", status, body:sub(1, 300))
    end
end

function done(summary, latency, requests)
    local answered, statuses, bodies, first = 0, 0, 0, ""
    for _, thread in ipairs(threads) do
        answered = answered + thread:get("answers")
        statuses = statuses + thread:get("wrong_status")
        bodies = bodies + thread:get("wrong_body")
        if first == "" then
            first = thread:get("first_wrong")
        end
    end
    local e = summary.errors
    io.write(string.format(
        "load-figures requests=%d duration_us=%d answers=%d wrong_status=%d wrong_body=%d " ..
        "connect=%d read=%d write=%d timeout=%d http_errors=%d p50_us=%d p99_us=%d\n",
        summary.requests, summary.duration, answered, statuses, bodies,
        e.connect, e.read, e.write, e.timeout, e.status,
        latency:percentile(50), latency:percentile(99)))
    if first ~= "" then
        io.write("load-first-wrong " .. first .. "\n")
    end
end
