# Runs the built programs themselves, as installed copies and without a display.
add_dependencies(${AREA_TARGET} quillvane quillvane-cli)
