// MD5 and SHA-1 digests of texts and files, and base64 texts, for scripts.
// The digest cores are data/digest.h's; the coder is core/base64.h's.
#pragma once

// The rows of the Tamber group: base64_encode, base64_decode, then the digests.
void DigestFunctions_Register();
