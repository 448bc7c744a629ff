# Toolchain for the 32-bit x86 build of the parts without Qt.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_FLAGS_INIT "-m32")
set(CMAKE_CXX_FLAGS_INIT "-m32")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
# Kernels without 32-bit support cannot run the tests directly: run them
# through user-mode qemu when it is installed.
find_program(NOMVEX_QEMU_I386 qemu-i386)
if(NOMVEX_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NOMVEX_QEMU_I386})
endif()
# pkg-config (which FindOpenSSL asks first) looks at the i386 libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig)
