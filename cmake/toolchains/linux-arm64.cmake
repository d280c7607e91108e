# Cross build for 64-bit ARM Linux (a Raspberry Pi station) with Debian's cross compiler and
# the arm64 libraries of Debian's multiarch; the tests run through qemu-user.
#
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-arm64.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# The arm64 packages of the host's multiarch live in the aarch64-linux-gnu library folders.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /usr)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the arm64 packages only, never those of the host.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
# Qt's libraries are the arm64 ones (qt6-base-dev:arm64); its build tools (moc, uic, rcc) are
# programs of the build machine, found through the CMake files of the host's own Qt 6
# (qt6-base-dev), which Debian puts in the host's multiarch folder.
if(NOT DEFINED QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
endif()
if(NOT DEFINED QT_HOST_PATH_CMAKE_DIR)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake)
endif()
# The programs run on the arm64 C library of the multiarch (libc6:arm64, whose loader is
# /lib/ld-linux-aarch64.so.1), as the programs that a test starts do when the kernel hands
# them to qemu. No -L /usr/aarch64-linux-gnu: that prefix holds the loader of the cross
# compiler's own C library, which would read the host's /etc/ld.so.cache and load the
# multiarch libc.so.6 of another build beside it; the two share private data of different
# layouts, and a child process then loops for ever in fork().
#
# The processor is that of a Raspberry Pi 4, a Cortex-A72: NEON and no SVE, so the vector
# scanner runs its NEON code (qemu's default processor has SVE2, which Highway would pick).
# QEMU_CPU is in the environment, not an option, so that the programs a test starts get the
# same processor.
find_program(TARN_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
find_program(TARN_ENV env REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TARN_ENV} QEMU_CPU=cortex-a72 ${TARN_QEMU_AARCH64})
