// SPDX-License-Identifier: BSD-3-Clause
#ifndef PHP_TARQUELL_H
#define PHP_TARQUELL_H

// Declares the module entry that PHP registers and the version string stored in it.
#define PHP_TARQUELL_VERSION "0.1.0"

extern zend_module_entry tarquell_module_entry;
#define phpext_tarquell_ptr &tarquell_module_entry

#if defined(ZTS) && defined(COMPILE_DL_TARQUELL)
ZEND_TSRMLS_CACHE_EXTERN()
#endif

#endif
