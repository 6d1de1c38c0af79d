// The command-line modes that run without a window: import of a manifest into a new database,
// replication of files or with another computer, serving the database folder on the network, and the
// LAN search. Each returns the process exit code: 0 done, 1 failed, 2 invalid call.
#pragma once

class CommandLine;

// --import <manifest.json> <new.kb>
int Import(const CommandLine& commandLine);
// --serve [--port <n>] [--listen <address>], until SIGINT or SIGTERM
int Serve(const CommandLine& commandLine);
// --replicate <file.kb> [<other.kb>] or --replicate tovix://<host>[:<port>]
int Replicate(const CommandLine& commandLine);
// --discover: one line per instance found on standard output
int Discover();
