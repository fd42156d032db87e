/* GnuTLS's header declares its allocator variables as DLL imports on Windows. Linked
   statically there is no import table to hold their addresses, so the one our code reaches
   through (gnutls_free) is given its import pointer here. */
typedef void (*orvexa_gnutls_free_function)(void *);
extern orvexa_gnutls_free_function gnutls_free;
orvexa_gnutls_free_function *__imp_gnutls_free = &gnutls_free;
