/* This is a generated file, edit the .stub.php file instead.
 * Stub hash: 9589098e47b326ae273ebcb90ee950c21b1cbf46 */

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_confirm_tarquell_compiled, 0, 1, IS_STRING, 0)
	ZEND_ARG_TYPE_INFO(0, arg, IS_STRING, 0)
ZEND_END_ARG_INFO()

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_tq_get_cpu_id, 0, 0, IS_ARRAY, 0)
	ZEND_ARG_VARIADIC_TYPE_INFO(0, ignored, IS_MIXED, 0)
ZEND_END_ARG_INFO()

#define arginfo_tq_get_mac_addr arginfo_tq_get_cpu_id

#define arginfo_tq_get_harddrive_id arginfo_tq_get_cpu_id

ZEND_BEGIN_ARG_WITH_RETURN_TYPE_INFO_EX(arginfo_tq_get_board_id, 0, 1, IS_ARRAY, 0)
	ZEND_ARG_TYPE_INFO(0, dir, IS_STRING, 0)
ZEND_END_ARG_INFO()
