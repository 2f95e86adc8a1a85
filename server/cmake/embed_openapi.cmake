# Writes OUTPUT, a C++ source that holds the bytes of INPUT (the OpenAPI document) as openApiDocument().
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from server/openapi.json by server/cmake/embed_openapi.cmake.\n"
  "#include \"api/openapi_document.hpp\"\n\n"
  "namespace orvella::api {\n\n"
  "namespace {\nconstexpr char kDocument[] = {${bytes}};\n}  // namespace\n\n"
  "std::string_view openApiDocument() { return {kDocument, sizeof kDocument}; }\n\n"
  "}  // namespace orvella::api\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
