import { run } from './harness.mjs'
import './auth.e2e.mjs'
import './organisation.e2e.mjs'
import './timer.e2e.mjs'
import './pdf.e2e.mjs'
import './workspace.e2e.mjs'
import './shortcuts.e2e.mjs'
import './widget.e2e.mjs'
import './failures.e2e.mjs'
import './import.e2e.mjs'
import './narrow.e2e.mjs'

await run()
