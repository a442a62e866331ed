// The random programs of the differential fixtures (tests/differential/cases,
// written by tests/differential/make_fixtures.sh), for every test that
// converts them all. Header only: the two-threads test is built without the
// rest of the test support.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// Every case's NC file, in name order.
inline std::vector<std::string> DifferentialCaseInputs() {
  std::vector<std::string> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(MILLNCI_SOURCE_DIR) +
                                                               "/tests/differential/cases")) {
    if (entry.path().extension() == ".nc") inputs.push_back(entry.path().string());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace testing_support
