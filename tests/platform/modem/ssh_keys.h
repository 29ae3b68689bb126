// Host keys made by OpenSSH's ssh-keygen, with the fingerprints ssh-keygen -l shows for them.
#pragma once

#include <string>

#include "platform/modem/known_hosts.h"

namespace zarnok::testing {

struct TestKey {
  const char* type;
  const char* base64;
  const char* fingerprint;
  std::string blob() const {
    std::string b;
    DecodeBase64(base64, &b);
    return b;
  }
  // As a known_hosts line has it, after the host names.
  std::string entry() const { return std::string(type) + " " + base64; }
};

inline const TestKey kEd25519A = {"ssh-ed25519", "AAAAC3NzaC1lZDI1NTE5AAAAIKir37eJaIKqoQxThYgu+rWAesF6HK5R31rEuwswxtB/",
                                  "SHA256:ttNgZw6fTAJ5IBl6hbXGVubZaE103Rdn0bB8/DFcVLc"};
inline const TestKey kEd25519B = {"ssh-ed25519", "AAAAC3NzaC1lZDI1NTE5AAAAIO1LVhl2neQZkhj37t+76PQuJ7Nbbzx2lREdrmlQ1iqM",
                                  "SHA256:D++Km/MicdvwtlNihqDiVxOJAJqa97hitBdJSNDozb0"};
inline const TestKey kEd25519C = {"ssh-ed25519", "AAAAC3NzaC1lZDI1NTE5AAAAIHnkmz+G+tTlooIStgE2kxzUVtBjYSDmbOWIczIEEe9B",
                                  "SHA256:3hUEini6FDYSOfUVOIqJ+KNGJB2kHffY3VaeGABVzMU"};
inline const TestKey kEcdsa = {
    "ecdsa-sha2-nistp256",
    "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBClIiGRxhqL48nzI28M2QHpSO6gwlkyuwBBL8Y9o2RRsgD6jWTXSXHnU52YWuag"
    "MN26StBxifO4yRL/DkwZnJMQ=",
    "SHA256:CAwB+3m5oO3j9QEfg8pphAqRI2oJ1LWV0V2U7Q4DfXM"};

// ssh-keygen -H of "bbs.example.org" with kEd25519A and "[bbs.example.org]:2222" with kEcdsa.
inline const std::string kHashedBbs = "|1|3fZGIEdO1Q2mNCHJEoavOrVEVXk=|DPbYiJPURxF6iYdPz/ys+CDYkBA=";
inline const std::string kHashedBbs2222 = "|1|kh8wiI3qZVABbvtR8GQs0qs0XQY=|37XVzyYYhcXgtboO5P9hhpr5kII=";

}  // namespace zarnok::testing
