// The import's worker: it reads and checks the chosen file away from the page's thread and keeps its
// entries, answering the page's questions about them.
import { extensionOf } from './fileCheck'
import { ImportData } from './importData'
import { parseFile } from './parseFile'
import type { SessionAnswer, SessionCall } from './sessionMessages'
import { ImportFileError } from './types'

const data = new ImportData()

function answer(m: SessionAnswer, transfer: Transferable[] = []) {
  postMessage(m, { transfer })
}

onmessage = async (event: MessageEvent<{ id: number; call: SessionCall }>) => {
  const { id, call } = event.data
  try {
    switch (call.op) {
      case 'parse': {
        const text = await call.file.text()
        let last = 0
        const parsed = parseFile(text, extensionOf(call.file.name), call.order, (share) => {
          // a message per percent at most
          if (share - last >= 0.01) {
            last = share
            answer({ id, type: 'progress', share })
          }
        })
        answer({ id, type: 'done', value: data.load(parsed) })
        break
      }
      case 'preview':
        answer({ id, type: 'done', value: data.preview(call.filter, call.query, call.page) })
        break
      case 'request': {
        const bytes = new TextEncoder().encode(data.requestText(call.projects, call.tags))
        answer({ id, type: 'done', value: bytes.buffer }, [bytes.buffer])
        break
      }
      case 'inFileRows':
        answer({ id, type: 'done', value: data.inFileRows(call.message) })
        break
    }
  } catch (e) {
    answer({ id, type: 'failed', message: e instanceof ImportFileError ? e.message : null })
  }
}
