import { run } from './harness.mjs'
import './auth.spec.mjs'
import './organisation.spec.mjs'
import './timer.spec.mjs'
import './pdf.spec.mjs'
import './workspace.spec.mjs'

await run()
