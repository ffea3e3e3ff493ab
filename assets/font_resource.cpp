// The fonts' binary resource file, copied into this object by the assembler and registered under
// ":/assets/fonts" before main runs, as the resources rcc compiles register themselves.
#include "object_sections.h"

#include <QResource>

// VEM_FONT_RESOURCE is the path of the file rcc packed, given by the build.
asm(VEM_READ_ONLY_SECTION
    ".balign 16\n"
    "vemFontResource:\n"
    ".incbin \"" VEM_FONT_RESOURCE "\"\n" VEM_BACK_TO_CODE);

extern "C" const unsigned char vemFontResource[];

namespace {

// Registered for the life of the program; unregistered at its end so that nothing of it is left.
struct FontResource {
  FontResource() { QResource::registerResource(vemFontResource); }
  ~FontResource() { QResource::unregisterResource(vemFontResource); }
  FontResource(const FontResource&) = delete;
  FontResource& operator=(const FontResource&) = delete;
};

const FontResource fontResource;

}  // namespace
