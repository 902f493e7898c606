// What the host asks the engine to run: the engine's data folder beside the
// program (asset folder, ICU data file, the application library) and the
// arguments for the application's entry.
#pragma once

#include <string>
#include <vector>

#include "daybern_engine.h"

namespace host {

// The folder that holds the running program, without a trailing separator;
// empty when the system cannot tell.
std::wstring programFolder();

class EngineProject {
 public:
  // `dataFolder` is resolved against the program's own folder, never the
  // working directory, so a document's folder cannot supply the engine's
  // files. When the program's folder is unknown the paths stay empty and
  // the engine refuses to start.
  explicit EngineProject(const std::wstring& dataFolder);

  void setEntryArguments(std::vector<std::string> arguments);

  const std::wstring& assetFolder() const { return assetFolder_; }
  const std::wstring& icuDataFile() const { return icuDataFile_; }
  const std::wstring& applicationLibrary() const { return applicationLibrary_; }
  const std::string& entryPoint() const { return entryPoint_; }
  const std::vector<std::string>& entryArguments() const { return entryArguments_; }

  // A new engine for this project; nullptr when the engine cannot run it.
  dbe_engine* createEngine() const;

 private:
  std::wstring assetFolder_;
  std::wstring icuDataFile_;
  std::wstring applicationLibrary_;
  std::string entryPoint_;  // empty: the application's default entry
  std::vector<std::string> entryArguments_;
};

}  // namespace host
