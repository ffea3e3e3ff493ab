#pragma once

// The assembler's lines that switch to the object file's read-only data and back to the code, as
// this system's object format names them, for a file copied into an object with ".incbin". A
// macro, as a top-level asm() needs its text at compile time: the one difference of the systems
// that no source of posix/ or windows/ can answer. COFF has no section stack to go back with
// ".previous": there the code's section is named.
#ifdef _WIN32
#define VEM_READ_ONLY_SECTION ".section .rdata,\"dr\"\n"
#define VEM_BACK_TO_CODE ".text\n"
#else
#define VEM_READ_ONLY_SECTION ".section .rodata\n"
#define VEM_BACK_TO_CODE ".previous\n"
#endif
