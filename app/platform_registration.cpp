#include "platform_registration.h"

#include "documents_directory.h"
#include "preference_store.h"

void registerPlatformServices(const std::vector<PlatformRegistration>& registrations,
                              std::ostream& console) {
  for (const PlatformRegistration& registration : registrations) {
    try {
      registration.registerService();
    } catch (const std::exception& error) {
      console << "Platform service \"" << registration.service
              << "\" failed to register: " << error.what()
              << ". The application may not work as expected until it is removed from the build."
              << std::endl;
    }
  }
}

std::vector<PlatformRegistration> hostPlatformServices() {
  return {
      {"documents-directory lookup",
       [] { DocumentsDirectory::registerLookup(DocumentsDirectory::hostDocumentsFolder); }},
      {"preference store",
       [] {
         PreferenceStore::registerStore(std::make_unique<JsonPreferenceFile>(hostPreferenceFolder));
       }},
  };
}
