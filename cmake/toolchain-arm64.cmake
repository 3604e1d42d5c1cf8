# Cross build for 64-bit ARM (the phones' processor) with Debian's crossbuild-essential-arm64 and
# the arm64 libraries installed through multiarch (/usr/lib/aarch64-linux-gnu). Test programs run
# under qemu-user on the multiarch runtime (libc6:arm64, libstdc++6:arm64), loader included: the
# loader of the cross toolchain's own C library (/usr/aarch64-linux-gnu) is of another release
# than the multiarch libc.so.6 it would load, and the two do not agree (a new thread hangs).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Programs (python3, the emulator) are the build machine's; libraries, headers and CMake package
# files only the target's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The build machine's pkg-config, reading the target's .pc files (FindCURL and FindOpenSSL ask it).
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")

find_program(TALVER_QEMU_AARCH64 NAMES qemu-aarch64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${TALVER_QEMU_AARCH64};-L;/")
