# Turns catalogue_template.bin into a C++ source that holds its bytes.
file(READ ${INPUT} bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE ${OUTPUT} "// Made from catalogue_template.bin by embed.cmake.\n#include \"publish/catalogue_template.h\"\n\nnamespace tomeferry::publish {\nnamespace {\nconst unsigned char kPages[${size}] = {${bytes}};\n}  // namespace\n\nconst unsigned char* catalogueTemplate() { return kPages; }\nstd::size_t catalogueTemplatePages() { return sizeof kPages / kJetPageSize; }\n\n}  // namespace tomeferry::publish\n")
