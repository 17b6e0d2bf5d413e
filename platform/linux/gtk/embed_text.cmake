# Writes a C++ source that defines `std::string_view <FUNCTION>()` returning the bytes of INPUT.
# -DINPUT=<file> -DOUTPUT=<file.cpp> -DFUNCTION=<qualified name> -DHEADER=<include path>
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
set(body "// Generated at build time from ${INPUT}; do not edit.\n")
string(APPEND body "#include \"${HEADER}\"\n\n")
string(APPEND body "namespace {\nconstexpr char text[] = {${bytes}};\n}\n\n")
string(APPEND body "std::string_view ${FUNCTION}() { return {text, sizeof text}; }\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
