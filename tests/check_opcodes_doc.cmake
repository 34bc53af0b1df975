# Fails when docs/opcodes.md differs from what `dasm opcodes` prints.
execute_process(COMMAND ${DASM} opcodes ${SRC} OUTPUT_VARIABLE generated RESULT_VARIABLE rc)
file(READ ${DOC} kept)
if(NOT rc EQUAL 0 OR NOT generated STREQUAL kept)
  message(FATAL_ERROR "docs/opcodes.md is out of date: regenerate it with `dasm opcodes > docs/opcodes.md`")
endif()
