/*
 * Turns inline Markdown into a flat list of spans by receiving the constructs a scan finds.
 * Ordinary characters collect in one buffer; a construct first flushes it, then appends its own
 * span or scans its content with a changed context. Nested sinks share index, output and buffer,
 * but each has its own flags and link target, so text must be flushed before the context changes.
 */
#include "core/markdown/markdown_inline.h"

#include "core/markdown/md_inline_scan.h"

namespace core {
namespace {

// What the markup around a range gives every span built inside it.
struct SpanContext {
  bool bold = false;
  bool italic = false;
  bool strike = false;
  const QStringView* link = nullptr;  // the innermost enclosing link label's target
};

class SpanSink {
 public:
  SpanSink(md::InlineIndex& index, QList<MdSpan>& out, QString& buffer, SpanContext context)
      : index_(index), s_(index.text()), out_(out), buffer_(buffer), context_(context) {}

  void plain(qsizetype from, qsizetype to) { buffer_ += s_.mid(from, to - from); }
  void escape(qsizetype at) { buffer_ += s_[at + 1]; }
  void code(qsizetype open, qsizetype close) {
    flush();
    MdSpan span = make(s_.mid(open + 1, close - open - 1));
    span.code = true;
    out_.append(std::move(span));
  }
  void strong(qsizetype open, qsizetype close, bool strike) {
    flush();
    SpanContext inner = context_;
    (strike ? inner.strike : inner.bold) = true;
    scan(open + 2, close, inner);
  }
  void emphasis(qsizetype open, qsizetype close) {
    flush();
    SpanContext inner = context_;
    inner.italic = true;
    scan(open + 1, close, inner);
  }
  // For "![a](b)" open is 0, mid 3 and close 6, so the text is taken from 2 and the source from 5,
  // one character each.
  void image(qsizetype open, qsizetype mid, qsizetype close) {
    flush();
    // An image is not a link label: its flags and link come only from around it.
    MdSpan span = make(s_.mid(open + 2, mid - open - 2));
    span.image = md::trimmed(s_.mid(mid + 2, close - mid - 2)).toString();
    out_.append(std::move(span));
  }
  void link(qsizetype open, qsizetype mid, qsizetype close) {
    flush();
    const QStringView target = md::trimmed(s_.mid(mid + 2, close - mid - 2));
    SpanContext inner = context_;
    // Points at a local, which works because the nested scan ends before this method returns and
    // make copies the target.
    inner.link = &target;
    scan(open + 1, mid, inner);
  }
  void autolink(qsizetype from, qsizetype to) {
    flush();
    MdSpan span = make(s_.mid(from, to - from));
    // Inside a link label the enclosing target wins; elsewhere the text is its own target.
    if (!span.link) span.link = span.text;
    out_.append(std::move(span));
  }
  void flush() {
    if (buffer_.isEmpty()) return;
    out_.append(make(buffer_));
    buffer_.clear();
  }

 private:
  MdSpan make(QStringView text) const {
    MdSpan span;
    span.text = text.toString();
    span.bold = context_.bold;
    span.italic = context_.italic;
    span.strike = context_.strike;
    if (context_.link) span.link = context_.link->toString();
    return span;
  }
  void scan(qsizetype from, qsizetype to, SpanContext inner) {
    SpanSink child(index_, out_, buffer_, inner);
    md::scanInline(index_, from, to, child);
    // Emits the tail while the inner context still applies; left in the shared buffer, it would
    // become part of an outer span.
    child.flush();
  }

  md::InlineIndex& index_;
  QStringView s_;
  QList<MdSpan>& out_;
  QString& buffer_;
  SpanContext context_;
};

}  // namespace

QList<MdSpan> parseInline(const QString& text) {
  QList<MdSpan> out;
  QString buffer;
  md::InlineIndex index(text);
  SpanSink sink(index, out, buffer, {});
  md::scanInline(index, 0, text.size(), sink);
  sink.flush();
  return out;
}

}  // namespace core
