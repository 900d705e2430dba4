// SPDX-License-Identifier: BSD-3-Clause
// The PHP binding: module entry, function table, hooks, information row and
// the five script functions. Probes live in plain C++ beside it.

#ifdef HAVE_CONFIG_H
#include "config.h"
#endif

#include <cstring>
#include <new>
#include <string>

#include "php.h"
#include "ext/standard/info.h"
#include "main/fopen_wrappers.h"
#include "php_tarquell.h"

#include "environment_snapshot.h"
#include "getboard.h"
#include "getcpu.h"
#include "getmac.h"
#include "probe_text.h"

#if PHP_VERSION_ID >= 80000
#include "tarquell_arginfo.h"
#else
#include "tarquell_legacy_arginfo.h"
#endif

namespace {

// The environment the process had when the module started, before any
// script ran: the tool is looked up on its PATH and runs with it, so a
// script's putenv() chooses nothing that runs as root. Under php-fpm this is
// the master's, which a pool's clear_env does not touch.
tarquell::EnvironmentSnapshot* startup_environment = nullptr;

// The open_basedir setting, or null when there is none; the one place that
// reads it, whatever type the interpreter keeps it in.
const char* open_basedir_setting() {
    const char* setting = PG(open_basedir);
    return setting != nullptr && *setting != '\0' ? setting : nullptr;
}

// open_basedir judges the directory a scratch file would really go in (see
// Host::allows_path), with the interpreter's own warning when it refuses.
// The warning may run the script's error handler, which may leave by
// longjmp (exit(), a fatal error); that must not cross the probe's C++
// frames, so it is caught here and resumed once the probe has cleaned up.
bool php_allows_path(const char* path, void* context);

// What the probes need to know of this interpreter. A thread-safe PHP keeps
// a working directory per thread, which the process's own does not follow.
// Trivially destructible: a longjmp out of the interpreter may skip it.
struct PhpHost {
    char working_dir[MAXPATHLEN];
    tarquell::Host host;
    bool bailed_out = false;

    PhpHost() {
        working_dir[0] = '\0';
#ifdef ZTS
        // PHP's own path expansion, as its file functions use it.
        if (expand_filepath(".", working_dir) == nullptr) {
            working_dir[0] = '\0';
        }
        host.working_dir = working_dir;
#endif
        if (startup_environment != nullptr) {
            host.environment = startup_environment->entries();
        }
        if (open_basedir_setting() != nullptr) {
            host.allows_path = php_allows_path;
            host.context = this;
        }
    }

    // After the probe has returned: what the error handler started goes on.
    void resume() const {
        if (bailed_out) {
            zend_bailout();
        }
    }
};

bool php_allows_path(const char* path, void* context) {
    auto* php = static_cast<PhpHost*>(context);
    volatile bool allowed = false;
    // PHP's own bailout is a longjmp; this is the way to catch it.
    zend_try {  // NOLINT(cert-err52-cpp)
        allowed = php_check_open_basedir(path) == 0;
    }
    zend_catch {
        php->bailed_out = true;
    }
    zend_end_try();
    return allowed && !php->bailed_out;
}

// The text up to its first zero byte, as "%s" would format it, without the
// cost of parsing a format on every call.
void return_identifier(zval* return_value, const char* text) {
    array_init(return_value);
    add_next_index_str(return_value, zend_string_init(text, std::strlen(text), 0));
}

// The identifier array of a probe that may ask PHP about open_basedir: what
// the script's error handler started there goes on once the probe is done.
template <typename Probe>
void return_probe_identifier(zval* return_value, PhpHost& php, Probe probe) {
    const tarquell::ProbeText text = tarquell::run_probe(probe);
    php.resume();
    return_identifier(return_value, text.bytes);
}

}  // namespace

BEGIN_EXTERN_C()

PHP_FUNCTION(confirm_tarquell_compiled) {
    char* arg = nullptr;
    size_t arg_len = 0;
    if (zend_parse_parameters(ZEND_NUM_ARGS(), "s", &arg, &arg_len) == FAILURE) {
        return;
    }
    RETURN_STR(zend_strpprintf(0,
                               "Congratulations! You have successfully modified ext/%.78s/config.m4. "
                               "Module %.78s is now compiled into PHP.",
                               "tarquell", arg));
}

// Functions without parameters ignore whatever they are given.
PHP_FUNCTION(tq_get_cpu_id) {
    PhpHost php;
    return_probe_identifier(return_value, php, [&php] { return getcpu(php.host); });
}

PHP_FUNCTION(tq_get_mac_addr) {
    return_identifier(return_value, tarquell::run_probe([] { return getmac(); }).bytes);
}

PHP_FUNCTION(tq_get_harddrive_id) {
    array_init(return_value);
}

PHP_FUNCTION(tq_get_board_id) {
    char* dir = nullptr;
    size_t dir_len = 0;
    // "p": a zero byte inside the path is an argument error, never a silent cut.
    if (zend_parse_parameters(ZEND_NUM_ARGS(), "p", &dir, &dir_len) == FAILURE) {
        return;
    }
    // The scratch file is created under dir, so dir answers to open_basedir
    // the way any path handed to a file function does.
    PhpHost php;
    return_probe_identifier(return_value, php, [dir, &php] { return getboardserial(dir, php.host); });
}

PHP_MINIT_FUNCTION(tarquell) {
    if (startup_environment == nullptr) {
        startup_environment = new (std::nothrow) tarquell::EnvironmentSnapshot(environ);
    }
    return SUCCESS;
}

PHP_MSHUTDOWN_FUNCTION(tarquell) {
    delete startup_environment;
    startup_environment = nullptr;
    return SUCCESS;
}

PHP_RINIT_FUNCTION(tarquell) {
#if defined(ZTS) && defined(COMPILE_DL_TARQUELL)
    ZEND_TSRMLS_CACHE_UPDATE();
#endif
    return SUCCESS;
}

PHP_RSHUTDOWN_FUNCTION(tarquell) {
    return SUCCESS;
}

PHP_MINFO_FUNCTION(tarquell) {
    php_info_print_table_start();
    php_info_print_table_header(2, "tarquell support", "enabled");
    php_info_print_table_end();
}

END_EXTERN_C()

// The interpreter's table macros carry their own separators.
// clang-format off
static const zend_function_entry tarquell_functions[] = {
    PHP_FE(confirm_tarquell_compiled, arginfo_confirm_tarquell_compiled)
    PHP_FE(tq_get_cpu_id, arginfo_tq_get_cpu_id)
    PHP_FE(tq_get_mac_addr, arginfo_tq_get_mac_addr)
    PHP_FE(tq_get_harddrive_id, arginfo_tq_get_harddrive_id)
    PHP_FE(tq_get_board_id, arginfo_tq_get_board_id)
    PHP_FE_END
};

zend_module_entry tarquell_module_entry = {
    STANDARD_MODULE_HEADER,
    "tarquell",
    tarquell_functions,
    PHP_MINIT(tarquell),
    PHP_MSHUTDOWN(tarquell),
    PHP_RINIT(tarquell),
    PHP_RSHUTDOWN(tarquell),
    PHP_MINFO(tarquell),
    PHP_TARQUELL_VERSION,
    STANDARD_MODULE_PROPERTIES,
};
// clang-format on

#ifdef COMPILE_DL_TARQUELL
#ifdef ZTS
ZEND_TSRMLS_CACHE_DEFINE()
#endif
ZEND_GET_MODULE(tarquell)
#endif
