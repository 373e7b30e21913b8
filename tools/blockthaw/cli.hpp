#pragma once
// The blockthaw command line: blockthaw IN OUT WIDTH HEIGHT [signed].

namespace blockthaw {

// Runs the tool on the process arguments and returns its exit status: 0 success, 2 too few
// arguments (usage on standard error), 101 any other failure (message on standard error).
int main(int argc, char** argv);

}  // namespace blockthaw
