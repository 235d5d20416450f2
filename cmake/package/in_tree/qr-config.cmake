# find_package(qr) inside this tree: qr::qr and qr_add_resource() are already defined by the
# project, so the examples' CMakeLists.txt files build here exactly as they do against an install.
if(NOT TARGET qr::qr)
  message(FATAL_ERROR "the in-tree qr package is used before the runtime was added")
endif()
