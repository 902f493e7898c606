/*
 * Shows Windows toasts by calling the Windows Runtime through its binary interface, with the entry
 * points looked up in combase.dll. initialize() fills an Api, obtains a notifier for the
 * application user model id and stores the result in api_; show() needs that and throws
 * NotificationError without it. Each show() loads the output of toastXml() into an XML document,
 * makes a toast from the document and hands it to the notifier. Failed calls become exceptions in
 * check(), while ComPtr and Api::String release what was acquired so far.
 */
#include "platform/notifications/toast_notification_backend.h"

#ifdef _WIN32

#include "platform/notifications/toast_xml.h"

#include <windows.h>

#include <hstring.h>
#include <inspectable.h>

namespace platform {

namespace {

// The few Windows Runtime interfaces a toast needs, declared by their ABI
// (vtable order as the system defines it), so no C++/WinRT headers are needed.
struct IXmlDocument : IInspectable {};
// This type and IXmlDocument stay empty because their pointers are only passed between system
// calls; no method of their own is called, so no further slots are needed.
struct IToastNotification : IInspectable {};

struct IXmlDocumentIO : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};

struct IToastNotifier : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0;
};

struct IToastNotificationFactory : IInspectable {
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content,
                                                            IToastNotification** value) = 0;
};

struct IToastNotificationManagerStatics : IInspectable {
  // Not called, but it must stay, as it holds the slot before CreateToastNotifierWithId. IUnknown
  // and IInspectable fill slots 0 to 5, so this is slot 6 and the next is 7.
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(IToastNotifier** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING applicationId,
                                                              IToastNotifier** result) = 0;
};

// Each id must match the interface its result is cast to: the pointers travel as void**, so the
// compiler cannot catch a mismatch.
constexpr GUID iidXmlDocument = {
    0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};
constexpr GUID iidXmlDocumentIO = {
    0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};
constexpr GUID iidToastNotificationFactory = {
    0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
constexpr GUID iidToastNotificationManagerStatics = {
    0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};

// Owns one COM reference and releases it on destruction. Copying is deleted because two owners
// would release the same reference twice.
template <typename T>
struct ComPtr {
  T* p = nullptr;
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (p) p->Release();
  }
  // For calls that hand over a reference. It does not release a pointer already held, so use it
  // only while p is null.
  T** out() { return &p; }
  T* operator->() const { return p; }
};

using RoActivateInstanceFn = HRESULT(WINAPI*)(HSTRING, IInspectable**);
using RoGetActivationFactoryFn = HRESULT(WINAPI*)(HSTRING, REFIID, void**);
using WindowsCreateStringFn = HRESULT(WINAPI*)(PCWSTR, UINT32, HSTRING*);
using WindowsDeleteStringFn = HRESULT(WINAPI*)(HSTRING);

// Only failure codes throw; success codes other than S_OK pass. E_FAIL from LoadXml reads "LoadXml
// failed (0x80004005)".
void check(HRESULT hr, const char* step) {
  if (FAILED(hr)) {
    throw NotificationError(QStringLiteral("%1 failed (0x%2)")
                                .arg(QLatin1String(step))
                                .arg(static_cast<quint32>(hr), 8, 16, QLatin1Char('0')));
  }
}

}  // namespace

// The runtime's entry points, looked up at run time so that the program
// starts on systems without them (notifications are then unavailable).
struct ToastNotificationBackend::Api {
  // Keeps the library loaded for as long as the four function pointers below are in use.
  HMODULE combase = nullptr;
  RoActivateInstanceFn activate = nullptr;
  RoGetActivationFactoryFn factory = nullptr;
  WindowsCreateStringFn createString = nullptr;
  WindowsDeleteStringFn deleteString = nullptr;
  ComPtr<IToastNotifier> notifier;

  ~Api() {
    // The notifier must go before the library is unloaded. Clearing p stops the ComPtr member,
    // destroyed after this body, from releasing it again.
    if (notifier.p) notifier.p->Release();
    notifier.p = nullptr;
    if (combase) FreeLibrary(combase);
  }

  // An HSTRING copy of a QString, so the source text may be a temporary. It must not outlive api,
  // whose deleteString frees it. An empty text gives a null handle, which is valid and needs no
  // freeing.
  struct String {
    const Api& api;
    HSTRING h = nullptr;
    String(const Api& a, const QString& text) : api(a) {
      check(api.createString(reinterpret_cast<PCWSTR>(text.utf16()),
                             static_cast<UINT32>(text.size()), &h),
            "WindowsCreateString");
    }
    ~String() {
      if (h) api.deleteString(h);
    }
  };
};

ToastNotificationBackend::ToastNotificationBackend(const Clock& clock, TimerFactory& timers)
    : TimedNotificationBackend(clock, timers) {}

// Defaulted here rather than in the header because unique_ptr can delete Api only where the type
// is complete.
ToastNotificationBackend::~ToastNotificationBackend() = default;

QCoro::Task<> ToastNotificationBackend::initialize(NotificationIdentity identity) {
  auto api = std::make_unique<Api>();
  api->combase = LoadLibraryW(L"combase.dll");
  if (!api->combase) throw NotificationError(QStringLiteral("combase.dll is missing"));
  api->activate = reinterpret_cast<RoActivateInstanceFn>(
      reinterpret_cast<void*>(GetProcAddress(api->combase, "RoActivateInstance")));
  api->factory = reinterpret_cast<RoGetActivationFactoryFn>(
      reinterpret_cast<void*>(GetProcAddress(api->combase, "RoGetActivationFactory")));
  api->createString = reinterpret_cast<WindowsCreateStringFn>(
      reinterpret_cast<void*>(GetProcAddress(api->combase, "WindowsCreateString")));
  api->deleteString = reinterpret_cast<WindowsDeleteStringFn>(
      reinterpret_cast<void*>(GetProcAddress(api->combase, "WindowsDeleteString")));
  if (!api->activate || !api->factory || !api->createString || !api->deleteString) {
    throw NotificationError(QStringLiteral("the Windows Runtime is unavailable"));
  }
  // Declared after api, so that if a later step throws, the reference is released before ~Api
  // unloads the library.
  ComPtr<IToastNotificationManagerStatics> manager;
  {
    const Api::String name(*api,
                           QStringLiteral("Windows.UI.Notifications.ToastNotificationManager"));
    check(api->factory(name.h, iidToastNotificationManagerStatics,
                       reinterpret_cast<void**>(manager.out())),
          "ToastNotificationManager");
  }
  const Api::String aumid(*api, identity.appUserModelId);
  check(manager->CreateToastNotifierWithId(aumid.h, api->notifier.out()), "CreateToastNotifier");
  appUserModelId_ = identity.appUserModelId;
  // Stored only once every step has succeeded, so a failed call leaves api_ as it was. The move
  // keeps the Api at its address, so the reference inside aumid still holds when its string is
  // freed.
  api_ = std::move(api);
  co_return;
}

QCoro::Task<> ToastNotificationBackend::show(Notification notification) {
  if (!api_) throw NotificationError(QStringLiteral("notifications are not initialised"));
  const Api& api = *api_;
  ComPtr<IInspectable> document;
  {
    const Api::String name(api, QStringLiteral("Windows.Data.Xml.Dom.XmlDocument"));
    check(api.activate(name.h, document.out()), "XmlDocument");
  }
  // One document object is used through two interfaces: this one parses the text, and IXmlDocument
  // below is the type the toast factory accepts.
  ComPtr<IXmlDocumentIO> io;
  check(document->QueryInterface(iidXmlDocumentIO, reinterpret_cast<void**>(io.out())),
        "IXmlDocumentIO");
  {
    const Api::String xml(api, toastXml(notification));
    check(io->LoadXml(xml.h), "LoadXml");
  }
  ComPtr<IXmlDocument> content;
  check(document->QueryInterface(iidXmlDocument, reinterpret_cast<void**>(content.out())),
        "IXmlDocument");
  ComPtr<IToastNotificationFactory> factory;
  {
    const Api::String name(api, QStringLiteral("Windows.UI.Notifications.ToastNotification"));
    check(api.factory(name.h, iidToastNotificationFactory, reinterpret_cast<void**>(factory.out())),
          "ToastNotification");
  }
  ComPtr<IToastNotification> toast;
  check(factory->CreateToastNotification(content.p, toast.out()), "CreateToastNotification");
  check(api.notifier->Show(toast.p), "Show");
  co_return;
}

void ToastNotificationBackend::setTapHandler(std::function<void(const QString&)> /*handler*/) {}

}  // namespace platform

#endif  // _WIN32
