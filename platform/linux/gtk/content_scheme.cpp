#include "platform/linux/gtk/content_scheme.hpp"

#include "platform/linux/gtk/gobject_ptr.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace desk::gtk {

namespace {

// One request from its arrival on the main thread to its answer there: WebKit made the request
// and its body, and only the main thread lets go of them.
struct Job {
    GObjectPtr<WebKitURISchemeRequest> webkit;
    GObjectPtr<GInputStream> body;
    SchemeRequest request;
    WebResponse response;
};

// The body, read straight into the bytes it goes to; then one byte more, which must not be there.
bool read_exactly(GInputStream* body, std::span<std::uint8_t> into) {
    if (!body)
        return into.empty();
    gsize got = 0;
    if (!g_input_stream_read_all(body, into.data(), into.size(), &got, nullptr, nullptr) ||
        got != into.size())
        return false;
    std::uint8_t more;
    return g_input_stream_read(body, &more, 1, nullptr, nullptr) == 0;
}

void finish(WebKitURISchemeRequest* request, WebResponse& response) {
    // The body lives as long as WebKit's stream over it: until the page has read it all, or the
    // request has gone. What the server holds for that time goes with it.
    struct Body {
        std::vector<std::uint8_t> bytes;
        std::shared_ptr<const void> while_read;
    };
    auto body = std::make_unique<Body>(std::move(response.body), std::move(response.while_read));
    const auto size = static_cast<gint64>(body->bytes.size());
    GBytes* bytes = g_bytes_new_with_free_func(
        body->bytes.data(), body->bytes.size(),
        [](gpointer data) { std::unique_ptr<Body>(static_cast<Body*>(data)); }, body.get());
    body.release(); // the bytes own it now
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);

    auto answer = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status),
                                          nullptr);
    webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
    // These headers are all the page sees of the answer (fetch() reads them): the content type
    // must be among them, not only in the response's own field.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", response.content_type.c_str());
    if (response.shared)
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    else
        soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers); // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

// The one answer of a job, from any thread, handed to the main thread with the job.
class Reply {
  public:
    explicit Reply(std::unique_ptr<Job> job) : job_(std::move(job)) {}
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    ~Reply() { answer(WebResponse{500, "text/plain", {}, false}); }

    const SchemeRequest& request() const { return job_->request; }

    void answer(WebResponse response) {
        std::unique_ptr<Job> job;
        {
            std::lock_guard lock(mutex_);
            job = std::move(job_);
        }
        if (!job)
            return;
        job->request.read_body = nullptr;
        job->response = std::move(response);
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) {
                auto* done = static_cast<Job*>(data);
                finish(done->webkit.get(), done->response);
                return G_SOURCE_REMOVE;
            },
            job.release(), [](gpointer data) { std::unique_ptr<Job>(static_cast<Job*>(data)); });
    }

  private:
    std::mutex mutex_;
    std::unique_ptr<Job> job_;
};

void on_request(WebKitURISchemeRequest* request, gpointer data) {
    const Serve& serve = **static_cast<std::shared_ptr<const Serve>*>(data);
    auto job = std::make_unique<Job>();
    job->webkit = GObjectPtr<WebKitURISchemeRequest>::share(request);
    job->request.url = webkit_uri_scheme_request_get_uri(request);
    job->request.method = webkit_uri_scheme_request_get_http_method(request);
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (const char* key = soup_message_headers_get_one(headers, "X-Desk-Key"))
        job->request.key = key;
    if (const char* size = soup_message_headers_get_one(headers, "X-Desk-Size"))
        job->request.size = size;
    // A POST's body is taken here, where WebKit's request lives, and read where it is served.
    if (job->request.method == "POST") {
        job->body =
            GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
        job->request.read_body = [body = job->body.get()](std::span<std::uint8_t> into) {
            return read_exactly(body, into);
        };
    }
    auto reply = std::make_shared<Reply>(std::move(job));
    serve(reply->request(), [reply](WebResponse response) { reply->answer(std::move(response)); });
}

} // namespace

void run_elsewhere(std::function<void()> work) {
    using Work = std::function<void()>;
    GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
    g_task_set_task_data(task, new Work(std::move(work)),
                         [](gpointer data) { std::unique_ptr<Work>(static_cast<Work*>(data)); });
    g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
        (*static_cast<Work*>(data))();
        g_task_return_boolean(task, TRUE);
    });
    g_object_unref(task);
}

void register_content_scheme(WebKitWebContext* context, const std::string& scheme, Serve serve) {
    auto shared = std::make_unique<std::shared_ptr<const Serve>>(
        std::make_shared<const Serve>(std::move(serve)));
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), on_request, shared.release(), [](gpointer data) {
            std::unique_ptr<std::shared_ptr<const Serve>>(
                static_cast<std::shared_ptr<const Serve>*>(data));
        });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure: the page gets local storage and the other features kept for secure origins.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    // CORS-enabled: module scripts and fetches may load from it.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

} // namespace desk::gtk
