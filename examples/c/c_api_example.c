/* The norvane C interface at work: a text enciphered to one printable line and back, its
 * SHA-1 digest, and a Blowfish round trip. Every call returns a status; on failure the
 * library's message is at hand. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <norvane/capi/norvane_c.h>

static int fail(int status) {
  fprintf(stderr, "norvane: %s: %s\n", nv_status_name(status), nv_last_error_message());
  return 1;
}

int main(void) {
  static const char text[] = "Meet me at the usual place at ten.";
  static const char key[] = "correct horse battery";
  static const uint8_t iv[8] = {0x5a, 0x17, 0xc3, 0x08, 0x9e, 0x41, 0xd2, 0x6b};
  nv_cipher* cipher = NULL;
  char* line;
  char back[sizeof text];
  size_t line_len = 0, back_len = 0, i;
  uint8_t digest[NV_SHA1_DIGEST_SIZE];
  int status;

  printf("%s %s\n", nv_library_name(), nv_package_version());
  if ((status = nv_cipher_create(&cipher)) != NV_OK) return fail(status);
  nv_cipher_set_mode(cipher, NV_MODE_CBC);
  nv_cipher_set_iv(cipher, iv); /* 8 random bytes in real use, never all zero */

  /* The line's size first (a NULL buffer), then the line itself. */
  nv_cipher_encrypt_string(cipher, text, strlen(text), key, strlen(key), NULL, 0, &line_len);
  line = (char*)malloc(line_len + 1);
  if (line == NULL) return 1;
  status = nv_cipher_encrypt_string(cipher, text, strlen(text), key, strlen(key), line, line_len,
                                    &line_len);
  if (status != NV_OK) return fail(status);
  line[line_len] = '\0';
  printf("line: %s\n", line);

  /* Reading it back needs only the key; the mode and IV travel in the line. */
  status = nv_cipher_decrypt_text(cipher, line, line_len, key, strlen(key), 0, back,
                                  sizeof back, &back_len);
  if (status != NV_OK) return fail(status);
  printf("text: %.*s\n", (int)back_len, back);

  /* A wrong key size is reported with the library's message. */
  status = nv_cipher_encrypt_string(cipher, text, strlen(text), "short", 5, line, line_len,
                                    &line_len);
  printf("short key: %s (%s)\n", nv_status_name(status), nv_last_error_message());

  nv_sha1_digest(text, strlen(text), digest);
  printf("sha1: ");
  for (i = 0; i < sizeof digest; ++i) printf("%02x", digest[i]);
  printf("\n");

  free(line);
  nv_cipher_destroy(cipher);
  return back_len == strlen(text) && memcmp(back, text, back_len) == 0 ? 0 : 1;
}
