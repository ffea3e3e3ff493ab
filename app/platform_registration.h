#pragma once

#include "documents_directory.h"
#include "preference_store.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// One platform service and how to register its implementation.
struct PlatformRegistration {
  std::string service;
  std::function<void()> registerService;
};

// Registers each service in order, each on its own: a failing one is told on the console and the
// next one is still registered, so the program starts with whatever services it could get.
void registerPlatformServices(const std::vector<PlatformRegistration>& registrations,
                              std::ostream& console);

// The platform services the program's start hands to the parts that use them; one whose
// registration failed stays empty.
struct PlatformServices {
  DocumentsDirectory::Lookup documentsDirectory;
  std::unique_ptr<PreferenceStore> preferences;
};

// This host's services, registered into `services`: the documents-directory lookup, then the
// preference store, which writes on `preferenceWriter`.
[[nodiscard]] std::vector<PlatformRegistration> hostPlatformServices(PlatformServices& services,
                                                                     QThreadPool& preferenceWriter);
