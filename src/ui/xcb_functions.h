/*
 * Binds a fixed set of xcb functions at run time from a libxcb already in the process, and caches
 * the result once in a function-local static. Callers fetch loaded() and check complete() before
 * calling any pointer. They may then use atom() to resolve an atom name by a round trip to the
 * server.
 */
#pragma once
// The few xcb calls the windows make themselves, taken from the copy of libxcb that Qt's
// platform plugin has already loaded, so that the program does not link against the X
// libraries. TOMEFERRY_HAVE_XCB is defined where they exist.
#include <QtGui/qtguiglobal.h>

#if QT_CONFIG(xcb) && __has_include(<xcb/xcb.h>)
#include <dlfcn.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <type_traits>
#define TOMEFERRY_HAVE_XCB 1

namespace tomeferry::ui {

struct XcbFunctions {
  decltype(&xcb_intern_atom) internAtom = nullptr;
  decltype(&xcb_intern_atom_reply) internAtomReply = nullptr;
  decltype(&xcb_change_property) changeProperty = nullptr;
  decltype(&xcb_get_property) getProperty = nullptr;
  decltype(&xcb_get_property_reply) getPropertyReply = nullptr;
  decltype(&xcb_get_property_value) getPropertyValue = nullptr;
  decltype(&xcb_get_property_value_length) getPropertyValueLength = nullptr;
  decltype(&xcb_flush) flush = nullptr;

  static const XcbFunctions& loaded() {
    static const XcbFunctions functions = [] {
      XcbFunctions f;
      // RTLD_NOLOAD opens nothing new: where libxcb.so.1 is not loaded yet, dlopen returns null,
      // every pointer stays null and complete() is false.
      void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
      if (!library) return f;
      // Casts dlsym's void* to the exact pointer type of the field being bound. A symbol that is
      // not found leaves that field null.
      const auto bind = [library](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
      };
      bind(f.internAtom, "xcb_intern_atom");
      bind(f.internAtomReply, "xcb_intern_atom_reply");
      bind(f.changeProperty, "xcb_change_property");
      bind(f.getProperty, "xcb_get_property");
      bind(f.getPropertyReply, "xcb_get_property_reply");
      bind(f.getPropertyValue, "xcb_get_property_value");
      bind(f.getPropertyValueLength, "xcb_get_property_value_length");
      bind(f.flush, "xcb_flush");
      return f;
    }();
    return functions;
  }
  bool complete() const {
    return internAtom && internAtomReply && changeProperty && getProperty && getPropertyReply && getPropertyValue &&
           getPropertyValueLength && flush;
  }

  xcb_atom_t atom(xcb_connection_t* connection, const char* name) const {
    const xcb_intern_atom_cookie_t cookie = internAtom(connection, 0, std::strlen(name), name);
    xcb_intern_atom_reply_t* reply = internAtomReply(connection, cookie, nullptr);
    // A failed request yields XCB_ATOM_NONE; xcb allocates the reply with malloc, hence std::free.
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
  }
};

}  // namespace tomeferry::ui
#endif
