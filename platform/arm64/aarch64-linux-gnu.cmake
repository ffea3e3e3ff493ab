# Cross-compiles for the board's 64-bit ARM processor on an x86-64 Debian 12 machine, with
# Debian's multiarch: the aarch64 cross compiler (crossbuild-essential-arm64), the arm64 Qt and
# Boost development packages in /usr/lib/aarch64-linux-gnu, and the host's own Qt tools (moc, rcc,
# qmlcachegen...) from /usr. What is built runs under qemu-user, with the arm64 libraries found
# through the multiarch folders of / (scripts/install-deps.sh arm64 installs all of these).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The library architecture makes CMake look for libraries and CMake packages in
# /usr/lib/aarch64-linux-gnu (never in the host's x86_64 folder); headers are shared in /usr/include.
# The Qt tools, Multi-Arch: foreign, are the host's.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

find_program(QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_AARCH64} -L /)
