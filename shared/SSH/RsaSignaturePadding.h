#pragma once
// The process-wide switch that makes the transport's RSA signature check
// left-pad a signature shorter than the key's modulus with zero bytes
// before verifying it (some clients drop leading zero bytes). Off at start;
// the server sets it from "secure.ssh.checkSignaturePaddingOnRSA" whenever
// it applies its configuration. Read and written atomically from any thread.

void setCheckSignaturePaddingOnRSA(bool enable);
bool getCheckSignaturePaddingOnRSA();
