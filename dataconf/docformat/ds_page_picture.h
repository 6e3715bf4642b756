// The finished picture of the current page, kept between redraws of the
// display surface.
//
// Drawing a page of many annotations costs far more than the redraw
// interval, while the common change between two redraws is one more
// annotation on top (someone is drawing) or nothing on the page at all (a
// laser pointer moved). Painting follows the stacking order, so the kept
// picture of the old annotations with the new ones painted over it is,
// pixel for pixel, the picture of the whole page: then the copy is put back
// and only the new annotations are drawn.
//
// The copy serves only while all of this holds since it was taken: the same
// page on the same surface, with the same pixel size, zoom, display origin
// and twips per pixel; the same background colour, page size and
// multiple-selection state (custom pictures draw by it); the same page
// bodies and document elements; and the annotations drawn then are, in
// stacking order, the first ones of the page now. Changes these checks
// cannot see (an annotation edited in place, a label hidden, the zoom type
// of a page changed) must call Invalidate, and a change of the process-wide
// picture resources InvalidateAll; anything else draws the page in full.
//
// Draw runs under the model's lock; Invalidate and InvalidateAll may run on
// any thread.
#ifndef DATACONF_DOCFORMAT_DS_PAGE_PICTURE_H
#define DATACONF_DOCFORMAT_DS_PAGE_PICTURE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "dataconf/drawsurface/draw_surface.h"

class CDsDe;
class CDsPage;

class DsPagePicture {
 public:
  DsPagePicture() = default;
  DsPagePicture(const DsPagePicture&) = delete;
  DsPagePicture& operator=(const DsPagePicture&) = delete;

  // Draws `page` on the surface with the pixels of
  // CDsPage::Render (surface, false, false, true, true), from the kept
  // picture when it still serves. Takes the surface lock.
  void Draw(CDsPage* page, int32_t surface_id);
  // The next Draw draws in full.
  void Invalidate() { m_generation.fetch_add(1, std::memory_order_relaxed); }
  // The next Draw of every picture in the process draws in full.
  static void InvalidateAll();

  // How the draws went (tests and benchmarks).
  uint64_t FullDraws() const { return m_fullDraws; }
  uint64_t AppendDraws() const { return m_appendDraws; }

 private:
  struct Drawn {
    const CDsDe* element;
    uint32_t id;
  };
  struct Key {
    const CDsPage* page = nullptr;
    int32_t surface = 0;
    int32_t bmp_size = 0;
    SurfaceView view{};
    uint32_t colour = 0;
    int32_t frame_cx = 0;
    int32_t frame_cy = 0;
    bool multi_selected = false;
    uint64_t generation = 0;
    uint64_t process_generation = 0;
  };

  Key KeyOf(CDsPage* page, int32_t surface_id, int32_t bmp_size) const;
  bool Serves(const Key& key) const;
  // The page bodies and document elements are the kept ones.
  bool SameElements(CDsPage* page) const;
  // The kept annotations are the first ones of the page, in order.
  bool AnnotsStartWithKept(CDsPage* page) const;
  // Puts the kept picture back and draws the annotations added on top of
  // it; false (nothing drawn) when the picture does not serve.
  bool DrawAppended(CDsPage* page, int32_t surface_id, uint8_t* bmp, int32_t bmp_size);
  // Keeps the picture just drawn, as of the change count read before it.
  void Keep(CDsPage* page, int32_t surface_id, const uint8_t* bmp, int32_t bmp_size, uint64_t generation);

  std::atomic<uint64_t> m_generation{1};
  bool m_valid = false;
  Key m_key;
  std::unique_ptr<uint8_t[]> m_pixels;
  size_t m_pixelBytes = 0;
  std::vector<Drawn> m_des;      // page bodies, then the document's elements
  std::vector<Drawn> m_annots;   // in stacking order
  uint64_t m_fullDraws = 0;
  uint64_t m_appendDraws = 0;
};

#endif  // DATACONF_DOCFORMAT_DS_PAGE_PICTURE_H
