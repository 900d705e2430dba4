// SPDX-License-Identifier: BSD-3-Clause
#ifndef TARQUELL_PROBE_TEXT_H
#define TARQUELL_PROBE_TEXT_H

#include <cxxabi.h>

#include <cstring>
#include <string>

namespace tarquell {

// Every probe text fits one 4095-character line. It is copied out of the
// std::string into this trivially destructible buffer before any interpreter
// call, because the interpreter leaves on memory exhaustion by longjmp, which
// must not cross a frame that still owns C++ objects.
struct ProbeText {
    char bytes[4096];
};

// Runs probe() and keeps its text. No C++ exception reaches the interpreter:
// a probe that could not finish found nothing, and the text is empty. The
// one exception is a thread being cancelled (a server thread blocked on the
// tool), whose unwinding must go on or the process is aborted.
// The unwinding has no exception object to bind the handler's reference
// to, which the undefined-behaviour sanitizer would report as a null
// reference; nothing reads it.
template <typename Probe>
__attribute__((no_sanitize("null"))) ProbeText run_probe(Probe probe) {
    ProbeText text;
    text.bytes[0] = '\0';
    try {
        const std::string found = probe();
        const std::size_t n = found.size() < sizeof text.bytes ? found.size() : sizeof text.bytes - 1;
        std::memcpy(text.bytes, found.data(), n);
        text.bytes[n] = '\0';
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        text.bytes[0] = '\0';
    }
    return text;
}

}  // namespace tarquell

#endif
