dnl SPDX-License-Identifier: BSD-3-Clause
dnl config.m4 for the tarquell extension

PHP_ARG_ENABLE([tarquell],
  [whether to enable tarquell support],
  [AS_HELP_STRING([--enable-tarquell], [Enable tarquell support])],
  [no])

if test "$PHP_TARQUELL" != "no"; then
  PHP_REQUIRE_CXX()

  dnl phpize of every series supported (7.4 on) ships this C++ standard probe.
  PHP_CXX_COMPILE_STDCXX(17, mandatory, TARQUELL_STDCXX)

  dnl Only get_module leaves the shared object; the probes stay private.
  PHP_NEW_EXTENSION(tarquell,
    [tarquell.cpp getcpu.cpp getmac.cpp getboard.cpp getharddisk.cpp scratch_output.cpp directory_path.cpp child_process.cpp tool_lookup.cpp output_parsers.cpp environment_snapshot.cpp],
    $ext_shared, , [$TARQUELL_STDCXX -fvisibility=hidden -fvisibility-inlines-hidden -DZEND_ENABLE_STATIC_TSRMLS_CACHE=1],
    cxx)

  dnl A version script keeps template instances from the C++ headers local too.
  TARQUELL_SHARED_LIBADD="-Wl,--version-script=$ext_srcdir/tarquell.map"
  PHP_SUBST(TARQUELL_SHARED_LIBADD)
fi
