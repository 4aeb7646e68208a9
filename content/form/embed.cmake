# Writes OUT, a C++ source holding each file of FILES (a list, separated by
# '|') by its base name, as form::KitFiles() gives them: the kit's own
# form content folder, from the sources the kit itself builds from.
string(REPLACE "|" ";" files "${FILES}")
set(text "// Generated from the kit's form sources: do not edit.\n")
string(APPEND text "#include \"content/form/form_source.h\"\n\nnamespace form {\n\n")
string(APPEND text "const Files& KitFiles() {\n  static const Files files = [] {\n    Files f;\n")
foreach(file IN LISTS files)
  get_filename_component(name ${file} NAME)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "    f[\"${name}\"] = Bytes{${bytes}};\n")
endforeach()
string(APPEND text "    return f;\n  }();\n  return files;\n}\n\n}  // namespace form\n")
file(WRITE ${OUT}.tmp "${text}")
file(RENAME ${OUT}.tmp ${OUT})
