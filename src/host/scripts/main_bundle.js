// The main bundle: each part in its own scope, in this order.
;(function () {
__TEMPLATE_freeze_prototype__
__TEMPLATE_pattern_part__
__TEMPLATE_forwarding_part__
__TEMPLATE_core_part__
__TEMPLATE_event_part__
})()
