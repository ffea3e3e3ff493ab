/*
 * Separates describing services from creating them: the host's list only holds closures, and a
 * service is put in place when the registering loop calls its closure.
 */
#include "platform_registration.h"

#include "user_folders.h"

void registerPlatformServices(const std::vector<PlatformRegistration>& registrations,
                              std::ostream& console) {
  for (const PlatformRegistration& registration : registrations) {
    try {
      // An empty function throws std::bad_function_call, which is caught and told like other
      // standard exceptions.
      registration.registerService();
    } catch (const std::exception& error) {
      console << "Platform service \"" << registration.service
              << "\" failed to register: " << error.what()
              << ". The application may not work as expected until it is removed from the build."
              << std::endl;
    }
  }
}

std::vector<PlatformRegistration> hostPlatformServices(PlatformServices& services,
                                                       QThreadPool& preferenceWriter) {
  // The closures hold references, so both arguments must outlive the last call.
  return {
      {"documents-directory lookup",
       [&services] { services.documentsDirectory = hostDocumentsFolder; }},
      {"preference store",
       [&services, &preferenceWriter] {
         services.preferences =
             std::make_unique<JsonPreferenceFile>(hostPreferenceFolder, preferenceWriter);
       }},
  };
}
