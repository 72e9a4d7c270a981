// tomeferry-publish: checks a catalogue, packs an update and verifies what readers will get.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "access/catalogue_driver.h"
#include "publish/commands.h"

int main(int argc, char** argv) {
  tomeferry::access::prepareCatalogueReading();
  std::vector<std::string> args(argv + 1, argv + argc);
  return tomeferry::publish::runCommandLine(args, std::cout, std::cerr);
}
