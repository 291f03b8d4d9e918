#pragma once
// linetick-reg's command line: the settings store's commands, in the manner of reg.exe.
//
//   linetick-reg query  KEY [/v NAME | /ve] [/s]
//   linetick-reg add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]
//   linetick-reg delete KEY [/v NAME | /ve | /va] [/f]
//   linetick-reg export KEY FILE [/y]
//   linetick-reg import FILE
//   linetick-reg --help | /?
//   linetick-reg --version
#include <iosfwd>
#include <string>
#include <vector>

namespace lt::regtool {

// Runs one command (the arguments after the program's name). Output goes to out,
// a failure is one line on err. Returns the exit status: 0 on success, else 1.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string Usage();

}  // namespace lt::regtool
