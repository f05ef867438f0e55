// The one error type of vemo-tool: a message for the person at the terminal. main()
// prints it and exits with status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace vemo::tool {

class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vemo::tool
