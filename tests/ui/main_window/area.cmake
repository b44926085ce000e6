set_tests_properties(${AREA_TARGET} PROPERTIES RESOURCE_LOCK core_ports)
