#pragma once
// The inline scan of the dialect, shared by the inline parser (which builds
// spans) and the highlighter (which marks positions). One left-to-right scan
// over a range of a text; constructs apply only when their closing part is
// found. Every "where is the next ..." question is answered by a forward-only
// cursor over the whole text, so unmatched openers cost O(1) each and the
// scan stays linear however the markup is arranged.

#include "core/markdown/md_chars.h"

#include <QStringView>

namespace core::md {

// The first position at or after x that satisfies a predicate. Scan positions
// only grow (a construct's inner range starts after its opener), so the last
// answer stays valid for every later question until it is passed.
class NextCursor {
 public:
  template <class Pred>
  qsizetype find(qsizetype x, qsizetype n, Pred matchesAt) {
    if (from_ >= 0 && x >= from_ && at_ >= x) return at_;
    qsizetype p = x;
    while (p < n && !matchesAt(p)) ++p;
    from_ = x;
    at_ = p;
    return p;
  }

 private:
  qsizetype from_ = -1;
  qsizetype at_ = -1;
};

inline bool isEscapable(QChar c) {
  switch (c.unicode()) {
    case u'\\':
    case u'`':
    case u'*':
    case u'_':
    case u'{':
    case u'}':
    case u'[':
    case u']':
    case u'(':
    case u')':
    case u'#':
    case u'+':
    case u'-':
    case u'.':
    case u'!':
    case u'|':
    case u'~':
    case u'>':
      return true;
    default:
      return false;
  }
}

// Where plain text may stop: every construct begins with one of these.
inline bool mayOpen(QChar c) {
  switch (c.unicode()) {
    case u'\\':
    case u'`':
    case u'*':
    case u'_':
    case u'~':
    case u'!':
    case u'[':
    case u'h':
      return true;
    default:
      return false;
  }
}

// Lookups over one whole text, shared by every range scanned in it.
class InlineIndex {
 public:
  explicit InlineIndex(QStringView s) : s_(s) {}
  QStringView text() const { return s_; }

  qsizetype nextTick(qsizetype x) {
    return tick_.find(x, n(), [&](qsizetype p) { return s_[p] == u'`'; });
  }
  qsizetype nextPair(QChar m, qsizetype x) {
    NextCursor& c = m == u'*' ? starPair_ : m == u'_' ? underPair_ : tildePair_;
    return c.find(x, n(), [&](qsizetype p) { return s_[p] == m && p + 1 < n() && s_[p + 1] == m; });
  }
  qsizetype nextLinkMid(qsizetype x) {
    return linkMid_.find(
        x, n(), [&](qsizetype p) { return s_[p] == u']' && p + 1 < n() && s_[p + 1] == u'('; });
  }
  qsizetype nextParen(qsizetype x) {
    return paren_.find(x, n(), [&](qsizetype p) { return s_[p] == u')'; });
  }

  // The end of the first run of c starting at or after x that can close
  // emphasis in the whole text: an odd run (the even positions of a run are
  // "doubled" and skipped two at a time), not followed by a letter or digit,
  // not preceded by a space. x must not lie inside a run of c.
  qsizetype nextClosingRun(QChar c, qsizetype x) {
    const int k = c == u'*' ? 0 : 1;
    // The cursor stops at run starts; the end of the accepted run is kept with it.
    const qsizetype start = runs_[k].find(x, n(), [&](qsizetype p) {
      if (s_[p] != c || (p > 0 && s_[p - 1] == c)) return false;
      qsizetype e = p;
      while (e + 1 < n() && s_[e + 1] == c) ++e;
      if (!closes(c, p, e, n())) return false;
      runEnd_[k] = e;
      return true;
    });
    return start >= n() ? n() : runEnd_[k];
  }

  // Whether a run of c from r to e (inclusive) closes emphasis inside a range ending at b.
  bool closes(QChar c, qsizetype r, qsizetype e, qsizetype b) const {
    if ((e - r) % 2 != 0) return false;
    if (e + 1 < b && (s_[e + 1] == c || isAlnum(s_[e + 1].unicode()))) return false;
    return e > 0 && s_[e - 1] != u' ';
  }

  // "https?://[^\s<>()]+[^\s<>().,;:!?\"»]" matched at i, not beyond b; the match end or -1.
  qsizetype autolinkEnd(qsizetype i, qsizetype b) const {
    QStringView rest = s_.mid(i, b - i);
    qsizetype j;
    if (rest.startsWith(u"https://")) {
      j = i + 8;
    } else if (rest.startsWith(u"http://")) {
      j = i + 7;
    } else {
      return -1;
    }
    qsizetype last = -1;
    for (qsizetype k = j; k < b; ++k) {
      const char16_t c = s_[k].unicode();
      if (isSpace(c) || c == u'<' || c == u'>' || c == u'(' || c == u')') break;
      if (k > j && !isTrailingPunct(c)) last = k;
    }
    return last < 0 ? -1 : last + 1;
  }

 private:
  static bool isTrailingPunct(char16_t c) {
    switch (c) {
      case u'.':
      case u',':
      case u';':
      case u':':
      case u'!':
      case u'?':
      case u'"':
      case 0xBB:
        return true;
      default:
        return false;
    }
  }
  qsizetype n() const { return s_.size(); }

  QStringView s_;
  NextCursor tick_, starPair_, underPair_, tildePair_, linkMid_, paren_;
  NextCursor runs_[2];
  qsizetype runEnd_[2] = {0, 0};
};

// The sink receives the constructs of one range in order:
//   plain(from, to), escape(backslashPos), code(open, close),
//   strong(open, close, strike) / emphasis(open, close) / link(open, mid, close):
//     the sink scans the inner range itself (recursively, with scanInline),
//   image(open, mid, close), autolink(from, to).
template <class Sink>
void scanInline(InlineIndex& index, qsizetype a, qsizetype b, Sink& sink) {
  const QStringView s = index.text();
  // The start of the run of c that holds b - 1, found once per range.
  qsizetype tailRunStart[2] = {-2, -2};
  qsizetype i = a;
  while (i < b) {
    const QChar c = s[i];
    if (c == u'\\' && i + 1 < b && isEscapable(s[i + 1])) {
      sink.escape(i);
      i += 2;
      continue;
    }
    if (c == u'`') {
      const qsizetype close = index.nextTick(i + 1);
      if (close < b && close > i + 1) {
        sink.code(i, close);
        i = close + 1;
        continue;
      }
    }
    if ((c == u'*' || c == u'_' || c == u'~') && i + 1 < b && s[i + 1] == c) {
      const qsizetype close = index.nextPair(c, i + 2);
      if (close + 1 < b && close > i + 2 && s[i + 2] != u' ') {
        sink.strong(i, close, c == u'~');
        i = close + 2;
        continue;
      }
    }
    if ((c == u'*' || c == u'_') && i + 1 < b && s[i + 1] != u' ' && s[i + 1] != c &&
        (i == a || !isAlnum(s[i - 1].unicode()))) {
      qsizetype close = index.nextClosingRun(c, i + 1);
      if (close >= b - 1) {
        // The run that reaches the end of the range has no character after it here.
        close = -1;
        if (s[b - 1] == c) {
          qsizetype& r = tailRunStart[c == u'*' ? 0 : 1];
          if (r == -2) {
            r = b - 1;
            while (r > a && s[r - 1] == c) --r;
          }
          if (r > i + 1 && index.closes(c, r, b - 1, b)) close = b - 1;
        }
      }
      if (close >= 0) {
        sink.emphasis(i, close);
        i = close + 1;
        continue;
      }
    }
    if (c == u'!' && i + 1 < b && s[i + 1] == u'[') {
      const qsizetype mid = index.nextLinkMid(i + 2);
      if (mid + 1 < b) {
        const qsizetype close = index.nextParen(mid + 2);
        if (close < b && close > mid + 2) {
          sink.image(i, mid, close);
          i = close + 1;
          continue;
        }
      }
    }
    if (c == u'[') {
      const qsizetype mid = index.nextLinkMid(i + 1);
      if (mid + 1 < b) {
        const qsizetype close = index.nextParen(mid + 2);
        if (close < b && close > mid + 2) {
          sink.link(i, mid, close);
          i = close + 1;
          continue;
        }
      }
    }
    if (c == u'h' && (i == a || !isAlnum(s[i - 1].unicode()))) {
      const qsizetype end = index.autolinkEnd(i, b);
      if (end > 0) {
        sink.autolink(i, end);
        i = end;
        continue;
      }
    }
    qsizetype j = i + 1;
    while (j < b && !mayOpen(s[j])) ++j;
    sink.plain(i, j);
    i = j;
  }
}

}  // namespace core::md
