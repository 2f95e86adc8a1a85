// Reads and checks a chosen file away from the page's thread, so that a large file does not freeze it.
// Entries go back in batches: one message of a hundred thousand would stall the page while it is unpacked.
import { extensionOf } from './fileCheck'
import { parseFile } from './parseFile'
import { ImportFileError } from './types'
import type { ParseRequest, ParseMessage } from './parseMessages'

const BATCH = 5000

const post = (m: ParseMessage) => postMessage(m)

onmessage = async (event: MessageEvent<ParseRequest>) => {
  const { file, order } = event.data
  try {
    const text = await file.text()
    let last = 0
    const parsed = parseFile(text, extensionOf(file.name), order, (share) => {
      // a message per percent at most
      if (share - last >= 0.01 || share === 1) {
        last = share
        post({ type: 'progress', share })
      }
    })
    for (let i = 0; i < parsed.entries.length; i += BATCH) post({ type: 'entries', entries: parsed.entries.slice(i, i + BATCH) })
    post({ type: 'done', format: parsed.format })
  } catch (e) {
    post({ type: 'failed', message: e instanceof ImportFileError ? e.message : null })
  }
}
