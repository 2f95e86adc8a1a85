/*
 * Hands the process arguments to the host and returns its exit code.
 */
#include "app/application.hpp"

int main(int argc, char** argv) { return orvella::host::runHost(argc, argv); }
