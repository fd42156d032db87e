#include "net/remote_backend.hpp"

#include "net/connection_loss.hpp"
#include "net/serial_writes.hpp"

namespace orvexa::net {

void TaskContext::emit(BackendEvent event) const { RemoteBackend::emit_from_task(events, repaint, std::move(event)); }

Result<std::unique_ptr<RemoteBackend>> RemoteBackend::create() {
  auto runtime = TaskRuntime::start(TaskRuntime::WORKER_THREADS);
  if (!runtime) return std::move(runtime).error().context("failed to start the backend task runtime");
  auto [tx, rx] = EventChannel::make();
  return std::unique_ptr<RemoteBackend>(new RemoteBackend(std::move(*runtime), std::move(tx), std::move(rx)));
}

RemoteBackend::RemoteBackend(std::unique_ptr<TaskRuntime> runtime, EventChannel::Sender tx, EventChannel::Receiver rx)
    : runtime_(std::move(runtime)),
      events_tx_(std::move(tx)),
      events_rx_(std::move(rx)),
      connection_(make_slot<ConnectionHandle>()),
      endpoint_slot_(make_slot<EndpointHandle>()),
      watch_task_(make_slot<AbortHandle>()),
      repaint_ctx_(make_slot<std::shared_ptr<platform::RepaintRequester>>()),
      loss_claim_(std::make_shared<LossClaim>()),
      file_writes_(std::make_unique<SerialWrites>()) {}

RemoteBackend::~RemoteBackend() {
  // Leaving the window signs out quietly: the server sees the client go, and the
  // transport lets go of everything parked on the connection before the runtime stops.
  if (auto watch = watch_task_->take()) watch->abort();
  close_before_shutdown(*runtime_, connection_->take().value_or(nullptr), endpoint_slot_->take().value_or(nullptr),
                        "client disconnect", std::chrono::seconds(2));
  // No thread runs a task after this; the tasks' frames are destroyed with the runtime.
  runtime_->shutdown();
  file_writes_->finish();
  runtime_.reset();
}

void RemoteBackend::set_repaint_ctx(std::shared_ptr<platform::RepaintRequester> ctx) { repaint_ctx_->replace(std::move(ctx)); }

void RemoteBackend::emit(BackendEvent event) { emit_from_task(events_tx_, repaint_ctx_, std::move(event)); }

void RemoteBackend::emit_from_task(const EventSender& events, const RepaintSlot& repaint, BackendEvent event) {
  events.send(std::move(event));
  repaint->with([](const std::shared_ptr<platform::RepaintRequester>& ctx) {
    if (ctx) ctx->request_repaint();
  });
}

std::vector<BackendEvent> RemoteBackend::drain_events() { return events_rx_.drain(); }

ConnectionHandle RemoteBackend::current_conn() const { return connection_->get().value_or(nullptr); }

void RemoteBackend::disconnect(bool notify) {
  if (auto watch = watch_task_->take()) watch->abort();
  auto conn = connection_->take();
  const bool was_signed_in = conn && *conn;
  if (was_signed_in) close_connection(**conn, "client disconnect");
  if (auto ep = endpoint_slot_->take(); ep && *ep) close_endpoint(**ep, "client disconnect");
  // Read after the connection was taken: a loss that got there first staked its claim
  // before it emptied the slot, and has told the window already.
  const bool loss_told = loss_claim_->take();
  if (notify && (was_signed_in || !loss_told)) emit(BackendEvent::Disconnected{"Signed out"});
}

void RemoteBackend::stop_watch() {
  if (auto watch = watch_task_->take()) watch->abort();
}

}  // namespace orvexa::net
