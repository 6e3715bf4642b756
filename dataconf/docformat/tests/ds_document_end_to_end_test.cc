// A whole document written, read into a fresh document and written again.
#include <gtest/gtest.h>

#include <vector>

#include "dataconf/docformat/ds_doc.h"
#include "dataconf/docformat/testing/ds_sample_doc.h"
#include "dataconf/docformat/testing/ds_test_util.h"

namespace ds_document_end_to_end_test {

using ds_testing::Bytes;
using ds_testing::ReadArchive;
using ds_testing::WriteArchive;

TEST(DsDocumentEndToEndTest, ReadAndWrittenAgainGivesTheSameBytes) {
  // Declared first, the registration is destroyed last, so the test kinds stay known while both
  // documents are saved, loaded and torn down.
  ds_testing::ScopedTestKinds kinds;
  CDsDoc doc(nullptr);
  ds_testing::BuildSampleDocument(&doc, 300, 30, 30, 60000);
  int32_t annotation_tables = 0;
  // The sum runs over three pages, so a value above 3 proves that at least one page needed a
  // second annotation table.
  for (int32_t i = 0; i < 3; ++i) annotation_tables += doc.m_Pages.PageAt(i)->m_AnnotDets.TableCount();
  EXPECT_GT(annotation_tables, 3) << "the annotations span several tables per page";
  WriteArchive first;
  ds_testing::SaveDocument(&doc, &first);
  const std::vector<uint8_t> bytes = Bytes(first);

  ReadArchive in(bytes);
  CDsDoc fresh(nullptr);
  ds_testing::LoadDocument(&fresh, &in);
  ASSERT_EQ(fresh.GetPageCount(), 3u);
  uint32_t annotations = 0;
  for (int32_t i = 0; i < 3; ++i) {
    CDsPage* page = fresh.m_Pages.PageAt(i);
    annotations += page->m_AnnotDets.GetDeCount();
    EXPECT_TRUE(page->m_Dets.IsAllLoaded()) << "page " << i;
    EXPECT_TRUE(page->m_AnnotDets.IsAllLoaded()) << "page " << i;
  }
  EXPECT_EQ(annotations, 300u);
  EXPECT_EQ(fresh.m_Pages.PageAt(0)->m_Dets.GetDeCount(), 3u);
  // The element used for the search comes from the first document. Only its keys can match in the
  // fresh one, as the two documents share no objects.
  CDsDe* cache = fresh.m_Pages.PageAt(0)->m_Dets.FindSameDe(doc.m_Pages.PageAt(0)->m_Dets.Table(1)->At(0));
  EXPECT_NE(cache, nullptr) << "the bitmap cache entry is found by its keys";

  WriteArchive second;
  ds_testing::SaveDocument(&fresh, &second);
  // Equal bytes mean that IDs, order and table splits all survived loading; a difference in one of
  // them would change the second file.
  EXPECT_EQ(Bytes(second), bytes);
}

}  // namespace ds_document_end_to_end_test
