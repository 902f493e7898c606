/*
 * Works out where the engine's files lie and packs the paths with the entry arguments into the C
 * structure an engine is created from. The constructor derives the paths once from the program's
 * folder. Arguments count only if set before createEngine, which changes nothing here and so can
 * be called again.
 */
#include "engine_project.h"

#include <windows.h>

namespace host {

std::wstring programFolder() {
  // Paths may exceed MAX_PATH; grow up to the longest path Windows allows.
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    // A path that was cut returns the full buffer size, so only a smaller length proves it whole.
    // The buffer grows from 260 to 520, 1040 and so on, up to 33280.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    if (path.size() >= 32768) {
      return {};
    }
    path.resize(path.size() * 2);
  }
  // Cuts at the last separator: "C:\App\run.exe" becomes "C:\App".
  const std::size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    return {};
  }
  path.resize(separator);
  return path;
}

EngineProject::EngineProject(const std::wstring& dataFolder) {
  const std::wstring folder = programFolder();
  if (folder.empty()) {
    return;
  }
  const std::wstring data = folder + L"\\" + dataFolder;
  assetFolder_ = data + L"\\" + DBE_ASSET_FOLDER_NAME;
  icuDataFile_ = data + L"\\icudtl.dat";
  applicationLibrary_ = data + L"\\app.so";
}

void EngineProject::setEntryArguments(std::vector<std::string> arguments) {
  entryArguments_ = std::move(arguments);
}

dbe_engine* EngineProject::createEngine() const {
  if (assetFolder_.empty()) {
    return nullptr;
  }
  // Holds pointers into entryArguments_, not copies, so both must stay unchanged until
  // dbe_engine_create returns.
  std::vector<const char*> arguments;
  arguments.reserve(entryArguments_.size());
  for (const std::string& argument : entryArguments_) {
    arguments.push_back(argument.c_str());
  }
  dbe_engine_project project{};
  project.struct_size = sizeof(project);
  project.asset_folder = assetFolder_.c_str();
  project.icu_data_file = icuDataFile_.c_str();
  project.application_library = applicationLibrary_.c_str();
  project.entry_point = entryPoint_.empty() ? nullptr : entryPoint_.c_str();
  project.entry_argument_count = arguments.size();
  project.entry_arguments = arguments.empty() ? nullptr : arguments.data();
  return dbe_engine_create(&project);
}

}  // namespace host
