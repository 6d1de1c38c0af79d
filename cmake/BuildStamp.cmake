# Writes the header with the program's build stamp: the UTC time of the build as YYYYMMDDhhmmss, or
# the time SOURCE_DATE_EPOCH names, so that a reproducible build stamps the same text.
# Called as: cmake -DOUTPUT=<file> -P BuildStamp.cmake
string(TIMESTAMP stamp "%Y%m%d%H%M%S" UTC)
file(WRITE "${OUTPUT}.new"
    "// Generated at build time; the time this program was built from changed sources.\n"
    "#pragma once\n"
    "inline constexpr const char* kBuildStamp = \"${stamp}\";\n")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
