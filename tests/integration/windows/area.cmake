# The real client and the core stand-in on the fixed ports 7890 and 9097.
set_tests_properties(${AREA_TARGET} PROPERTIES RESOURCE_LOCK core_ports)
add_dependencies(${AREA_TARGET} quillvane-test-client quillvane-core-launcher)
