#pragma once

#include <string>

namespace vrc7opl {

// An output file written under a temporary name beside it and renamed at the end, so that a
// failed or interrupted run leaves nothing half-written under the name asked for. The
// temporary file is removed unless it was committed.
class TemporaryOutput {
  public:
    explicit TemporaryOutput(const std::string& path);
    ~TemporaryOutput();
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    // False when the temporary file could not be made; errno says why.
    bool created() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Renames the file to `finalPath`; false and errno when that fails.
    bool commitAs(const std::string& finalPath);

  private:
    std::string path_;
};

}  // namespace vrc7opl
